#pragma once

#include <exception>
#include <string>

namespace orvane::jsontext {

// Why a JSON text could not be read, as "line L, column C: reason", without any of the text itself:
// the reader's own messages quote what it read last, which in a settings or account file is as likely
// as not a key or a password. Errors that carry no position are told by their kind alone.
std::string parseErrorText(const std::exception& error);

} // namespace orvane::jsontext
