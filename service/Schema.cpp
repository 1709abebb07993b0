/*
 * Defines the whole database layout as one SQL script, applies it while the database lock is held,
 * and then seeds the catalogue. Every statement uses IF NOT EXISTS, so a run on an existing
 * database only adds what is missing and leaves present tables and rows as they are. Editing a
 * column here therefore does not change a table that was already created. Accounts are referenced
 * with ON DELETE CASCADE by albums, uploads, tickets, resets and sessions, and albums in the same
 * way by items, album_info and uploads. The outbox, bug report, statistics and install tables keep
 * a plain user_id with no reference.
 */
#include "service/Schema.h"

#include "service/Catalogue.h"

namespace service {

namespace {

// COLLATE NOCASE on users.name and users.email makes their UNIQUE constraints ignore ASCII case,
// so "Ana" and "ana" cannot both exist; server_dir is unique per user in the same way. Items are
// unique per album and file name, and blocks are keyed by upload and index. uploads.album_id may
// be NULL. Tickets, resets and sessions store their times as integers, while the other tables
// store text. Categories and partners use INTEGER PRIMARY KEY without AUTOINCREMENT.
const char* const kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  pass_hash TEXT NOT NULL,
  full_name TEXT NOT NULL DEFAULT '',
  description TEXT NOT NULL DEFAULT '',
  www TEXT NOT NULL DEFAULT '',
  lang INTEGER NOT NULL DEFAULT 1033,
  user_type INTEGER NOT NULL DEFAULT 0,
  quota INTEGER NOT NULL DEFAULT 1073741824,
  setting TEXT NOT NULL DEFAULT '',
  page_order TEXT NOT NULL DEFAULT '',
  default_watermark INTEGER NOT NULL DEFAULT 0,
  can_publish_fb INTEGER NOT NULL DEFAULT 0,
  created TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS email_history (
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  email TEXT NOT NULL COLLATE NOCASE,
  used INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (user_id, email)
);
CREATE TABLE IF NOT EXISTS albums (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  server_dir TEXT NOT NULL COLLATE NOCASE,
  name TEXT NOT NULL DEFAULT '',
  descr TEXT NOT NULL DEFAULT '',
  local_path TEXT NOT NULL DEFAULT '',
  max_size_image INTEGER NOT NULL DEFAULT 0,
  max_size_thumb INTEGER NOT NULL DEFAULT 0,
  visible INTEGER NOT NULL DEFAULT 1,
  secure INTEGER NOT NULL DEFAULT 0,
  secure_name TEXT NOT NULL DEFAULT '',
  secure_pass TEXT NOT NULL DEFAULT '',
  thumb_name TEXT NOT NULL DEFAULT '',
  category TEXT NOT NULL DEFAULT '',
  tags TEXT NOT NULL DEFAULT '',
  manual_dates INTEGER NOT NULL DEFAULT 0,
  start_date TEXT NOT NULL DEFAULT '',
  end_date TEXT NOT NULL DEFAULT '',
  publish_fb INTEGER NOT NULL DEFAULT 0,
  default_watermark INTEGER NOT NULL DEFAULT 0,
  uploading INTEGER NOT NULL DEFAULT 0,
  size INTEGER NOT NULL DEFAULT 0,
  view_count INTEGER NOT NULL DEFAULT 0,
  create_date TEXT NOT NULL DEFAULT '',
  update_date TEXT NOT NULL DEFAULT '',
  UNIQUE (user_id, server_dir)
);
CREATE TABLE IF NOT EXISTS items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  album_id INTEGER NOT NULL REFERENCES albums(id) ON DELETE CASCADE,
  file_name TEXT NOT NULL,
  xml TEXT NOT NULL DEFAULT '',
  name TEXT NOT NULL DEFAULT '',
  descr TEXT NOT NULL DEFAULT '',
  idx INTEGER NOT NULL DEFAULT 0,
  is_public INTEGER NOT NULL DEFAULT 1,
  is_video INTEGER NOT NULL DEFAULT 0,
  video_xml TEXT NOT NULL DEFAULT '',
  video_file TEXT NOT NULL DEFAULT '',
  UNIQUE (album_id, file_name)
);
CREATE TABLE IF NOT EXISTS album_info (
  album_id INTEGER NOT NULL REFERENCES albums(id) ON DELETE CASCADE,
  category_id INTEGER NOT NULL,
  value_set TEXT NOT NULL,
  PRIMARY KEY (album_id, category_id)
);
CREATE TABLE IF NOT EXISTS uploads (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  album_id INTEGER REFERENCES albums(id) ON DELETE CASCADE,
  file_name TEXT NOT NULL,
  unknown INTEGER NOT NULL DEFAULT 0,
  state INTEGER NOT NULL DEFAULT 0,
  created TEXT NOT NULL DEFAULT '',
  updated TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS uploads_by_file ON uploads (user_id, album_id, file_name, unknown, state);
CREATE TABLE IF NOT EXISTS upload_blocks (
  upload_id INTEGER NOT NULL REFERENCES uploads(id) ON DELETE CASCADE,
  idx INTEGER NOT NULL,
  size INTEGER NOT NULL,
  md5 TEXT NOT NULL,
  PRIMARY KEY (upload_id, idx)
);
CREATE TABLE IF NOT EXISTS tickets (
  ticket TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  expires INTEGER NOT NULL,
  used INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS password_resets (
  token TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  expires INTEGER NOT NULL,
  used INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS outbox (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER,
  mail_to TEXT NOT NULL,
  subject TEXT NOT NULL,
  message TEXT NOT NULL,
  mail_from TEXT NOT NULL,
  created TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS bug_reports (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER,
  report TEXT NOT NULL,
  file_name TEXT NOT NULL DEFAULT '',
  stored_file TEXT NOT NULL DEFAULT '',
  created TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS statistics (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uuid TEXT NOT NULL,
  statistic TEXT NOT NULL,
  created TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS installs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  status TEXT NOT NULL,
  remote TEXT NOT NULL,
  agent TEXT NOT NULL,
  created TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS categories (
  id INTEGER PRIMARY KEY,
  position INTEGER NOT NULL,
  parent_id INTEGER NOT NULL DEFAULT 0,
  partner_id INTEGER NOT NULL DEFAULT 0,
  need_info INTEGER NOT NULL DEFAULT 0,
  send_original INTEGER NOT NULL DEFAULT 0,
  send_hires INTEGER NOT NULL DEFAULT 0,
  name TEXT NOT NULL,
  sub_categories TEXT NOT NULL DEFAULT '',
  url TEXT NOT NULL DEFAULT '',
  caption TEXT NOT NULL DEFAULT '',
  description TEXT NOT NULL DEFAULT '',
  read_only INTEGER NOT NULL DEFAULT 0,
  additional_info TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS partners (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  descr TEXT NOT NULL DEFAULT '',
  url TEXT NOT NULL DEFAULT '',
  flag INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS sessions (
  code TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created INTEGER NOT NULL
);
)SQL";

}  // namespace

bool CreateSchema(Database& db, std::string* error) {
  // The lock is held across both the script and the seeding, so no other caller that takes
  // db.Lock() can run statements in between.
  auto lock = db.Lock();
  // A failing script returns false before seeding is attempted.
  if (!db.Exec(kSchema, error)) return false;
  // The result of SeedCatalogue is the result of the whole call.
  return SeedCatalogue(db, error);
}

}  // namespace service
