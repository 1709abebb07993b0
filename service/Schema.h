#pragma once
#include <string>

#include "service/Database.h"

namespace service {

// Creates every table that is missing and seeds the category and partner
// catalogue on a new database. Safe to run on every start.
bool CreateSchema(Database& db, std::string* error);

}  // namespace service
