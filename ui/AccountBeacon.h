#pragma once
// How a second running copy that is refused an account brings the first
// copy's window forward: the copy that logged in listens on a local socket
// named after a digest of the account (never the e-mail itself) and raises
// its main window when asked. The socket lives in the user's runtime folder
// and only the user can reach it.
#include <string>

class QWidget;

// Starts listening for the logged-in account (stops a previous one).
void StartAccountBeacon(const std::string& email, QWidget* window);
void StopAccountBeacon();
// Asks the copy that uses the account to come forward; true when one answered.
bool CallAccountBeacon(const std::string& email);
// The socket's path for an account; "" when there is no private runtime folder.
std::string AccountBeaconPath(const std::string& email);
