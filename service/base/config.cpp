/*
 * Holds the one process-wide settings object, which config() hands out by reference and setConfig
 * replaces without a lock.
 */
#include "config.hpp"

namespace orvane {

namespace {
ServiceConfig current;
}

const ServiceConfig& config() { return current; }
void setConfig(ServiceConfig value) { current = std::move(value); }

} // namespace orvane
