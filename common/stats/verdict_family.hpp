#pragma once

#include "stats/paired.hpp"

#include <array>
#include <cstdint>
#include <string>

// Everything a player can be shown "better" or "worse" for draws on one error budget: the six
// strategies and the overall pick, in every view the product has, at every look.
namespace orvane::stats {

// The lifetime chance of any false "better" or "worse" anywhere the product shows one.
inline constexpr double lifetimeErrorRate = 0.05;

// The six strategies, then the overall pick.
inline constexpr std::size_t familySize = 7;

// Each view's share of the budget. All tables together hold the most hands and take four fifths;
// the tables share the last fifth, the table first archived taking 1/2 of it, the next 1/6, then
// 1/12, … (1/(k(k+1)), which sums to one however many tables there will ever be). One shoe is too
// short to show an edge of a few points and spends nothing: its records are always "tooFew".
double allTablesErrorRate();
double tableErrorRate(std::uint64_t rank); // rank 1 for the table archived first; 0 for rank 0
inline constexpr double shoeErrorRate = 0;

// One record's part of a view's share, per direction. "Better" is the claim a player could act on
// and takes nine tenths; "worse" only confirms what fair dealing makes true of every record that
// ever bets Player, and takes the last tenth. The seven records share each direction equally.
SideErrorRates recordErrorRates(double viewErrorRate);

// The seven records of one view, judged against always-Banker on one share of the budget.
std::array<VersusBanker, familySize> judgeFamily(const std::array<PairedCounts, familySize>& family,
                                                 double viewErrorRate);

// A record shown beside the family but not part of it (always-Player in the backtest), judged at a
// family member's level.
VersusBanker judgeBesideFamily(const PairedCounts& counts, double viewErrorRate);

// Always-Banker against itself: the same bet on every turn, so no difference and no edge.
VersusBanker baselineVersusItself(std::uint64_t turns);

// What a verdict in a view with this share means, in one line the dashboard shows under "?".
std::string verdictMeaning(double viewErrorRate);

} // namespace orvane::stats
