/*
 * Runs the service; the process exits with 0 once runService returns.
 */
#include "shell/service.hpp"

int main() { orvane::shell::runService(); }
