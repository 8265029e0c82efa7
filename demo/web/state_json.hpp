#pragma once

#include "base/json_writer.hpp"
#include "site.hpp"

#include <string>

namespace orvane::demo {

// What the table pages poll: the shoe, the last hand's cards, the counts and every road's cells.
void writeTableState(json::Writer& w, const TableSlot& slot, Clock::time_point now, std::chrono::milliseconds interval);
std::string tableStateJson(const TableSlot& slot, Clock::time_point now, std::chrono::milliseconds interval);

// A hand as the control API reports it: outcome letter, both sides' cards and totals.
void writeHand(json::Writer& w, const Hand& hand);

} // namespace orvane::demo
