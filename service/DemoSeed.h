#pragma once
// Accounts made from the command line: --add-user and the demo account.
#include <string>

#include "service/ServiceContext.h"
#include "service/ServiceOptions.h"

namespace service {

constexpr const char* kDemoEmail = "demo@zorvo.test";
constexpr const char* kDemoPassword = "demo";
constexpr const char* kDemoName = "demo";

// Creates the account; when the e-mail already has one (of that name), its
// password is set to the given one. False with a reason otherwise.
bool AddAccount(ServiceContext& ctx, const NewAccount& account, std::string* error);

// The demo account with one sample album of a few small photos (drawn with
// the ffmpeg program; without it the album stays empty). Runs once.
bool SeedDemo(ServiceContext& ctx, std::string* error);

}  // namespace service
