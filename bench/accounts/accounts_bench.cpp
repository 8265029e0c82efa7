// What a login and an account change cost: password hashing dominates everything else.
#include "accounts/passwords.hpp"
#include "accounts/token.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace orvane::accounts;

void hashAt(benchmark::State& state, HashCost cost) {
    setHashCost(cost);
    for (auto _ : state)
        benchmark::DoNotOptimize(hashPassword("correct horse battery"));
    setHashCost(interactiveHashCost());
}

void BM_HashPasswordInteractive(benchmark::State& state) {
    hashAt(state, interactiveHashCost());
}
void BM_HashPasswordCheapest(benchmark::State& state) {
    hashAt(state, cheapestHashCost());
}

// A login with the right name: one verification against the stored hash.
void BM_VerifyStoredHash(benchmark::State& state) {
    const std::string hash = hashPassword("correct horse battery").value();
    for (auto _ : state)
        benchmark::DoNotOptimize(verifyPassword(hash, "wrong"));
}

// A login against a password still in the clear costs the same verification.
void BM_VerifyClearText(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(verifyPassword("correct horse battery", "wrong"));
}

// A login with an unknown name.
void BM_VerifyUnknownName(benchmark::State& state) {
    for (auto _ : state)
        verifyAgainstNothing("wrong");
}

void BM_TokenSignAndVerify(benchmark::State& state) {
    const std::string key = "abcdefghijklmnopqrstuvwxyz";
    for (auto _ : state) {
        auto issued = token::sign("root", 1800000000, key);
        benchmark::DoNotOptimize(token::verify(*issued, key, 1700000000));
    }
}

} // namespace

BENCHMARK(BM_HashPasswordInteractive)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_HashPasswordCheapest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VerifyStoredHash)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_VerifyClearText)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_VerifyUnknownName)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_TokenSignAndVerify)->Unit(benchmark::kMicrosecond);
