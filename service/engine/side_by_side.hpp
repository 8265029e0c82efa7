#pragma once

#include "models.hpp"

// The logistic trainings with the strategy's five features, many side by side in vector registers,
// where the processor allows it. Each training's arithmetic is, operation for operation, that of a
// lone training whose sigmoid is side_by_side::sigmoid, so no training's numbers depend on which
// others share its registers. One implementation per processor family, chosen by the build.
namespace orvane::engine::side_by_side {

inline constexpr std::size_t features = 5;

// Whether this processor runs them; when not, the callers keep to the plain trainings and exp.
bool available();

// The logistic function with the exp the side-by-side trainings use. Only when available().
double sigmoid(double z);

// As trainLogisticRegressions, for X with `features` columns. Only when available().
void train(const RowMatrix& X, const std::vector<double>& y, std::vector<LogisticTraining>& jobs, double lr, int epochs,
           double lambda);

} // namespace orvane::engine::side_by_side
