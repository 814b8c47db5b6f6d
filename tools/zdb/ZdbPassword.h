#pragma once
// Where zdb gets a password: never from the command line (other users can read it there), but
// from the first line of standard input (--password-stdin) or from the terminal without echo.
#include "engine/storage/DatabasePassword.h"

#include <string>

// The first line of standard input, without its line end.
TZDBPassword ZdbPasswordFromStdin(uint8_t cipherId);

// With the option, the first line of standard input; otherwise no password. The record wipes
// its text when it goes, so callers use it within one statement.
TZDBPassword ZdbOptionalPassword(bool fromStdin);

// Asks on the controlling terminal with echo off; EZdbError when there is no terminal.
TZDBPassword ZdbPasswordFromTerminal(const std::string& prompt, uint8_t cipherId);
