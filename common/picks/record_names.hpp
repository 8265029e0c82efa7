#pragma once

#include <string_view>

// The names of the records kept beside the six strategies', as the archive files them and the
// dashboard and the backtest's reports show them.
namespace orvane::picks {

inline constexpr std::string_view overallRecordName = "최종 추천";
inline constexpr std::string_view alwaysBankerRecordName = "항상 뱅커";
inline constexpr std::string_view alwaysPlayerRecordName = "항상 플레이어";

} // namespace orvane::picks
