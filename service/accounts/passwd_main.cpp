// orvane-passwd: reads a password from standard input and prints its Argon2id hash, the form that
// "admin.json" and "users.json" store, e.g.  printf '%s' 'secret' | orvane-passwd
#include "passwords.hpp"

#include <cstdio>
#include <iostream>
#include <string>

int main() {
    // The first line, so that a password typed and ended with Enter works like one piped in.
    std::string password;
    std::getline(std::cin, password);
    if (password.ends_with('\r')) password.pop_back();
    if (password.empty()) {
        std::fputs("orvane-passwd: no password on standard input\n", stderr);
        return 2;
    }
    auto hash = orvane::accounts::hashPassword(password);
    if (!hash) {
        std::fprintf(stderr, "orvane-passwd: %s\n", hash.error().message.c_str());
        return 1;
    }
    std::printf("%s\n", hash->c_str());
    return 0;
}
