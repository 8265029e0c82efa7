#include "side_by_side.hpp"

#include <cmath>

// Processors without a side-by-side form: the plain interleaved trainings run instead.
namespace orvane::engine::side_by_side {

bool available() {
    return false;
}

double sigmoid(double z) {
    return 1.0 / (1.0 + std::exp(-z));
}

void train(const RowMatrix& X, const std::vector<double>& y, std::vector<LogisticTraining>& jobs, double lr, int epochs,
           double lambda) {
    trainLogisticRegressions(X, y, jobs, lr, epochs, lambda);
}

} // namespace orvane::engine::side_by_side
