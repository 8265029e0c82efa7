/*
 * Turns a prediction response into the JSON body sent to clients, writing the members in a fixed
 * order so that equal responses give equal bytes.
 */
#include "records.hpp"

#include "base/json_writer.hpp"

namespace orvane::engine {

namespace {

// Members in sorted key order, as the client's readers expect.
void writeProbabilities(json::Writer& w, const ProbabilityPair& p) {
    w.beginObject();
    w.key("Banker").value(p.Banker);
    w.key("Player").value(p.Player);
    w.endObject();
}

} // namespace

std::string encodeResponse(const PredictionResponse& response) {
    json::Writer w;
    w.beginObject();
    // The array is opened before the loop, so an empty list is still written as [] and readers
    // find the member in each answer.
    w.key("nextPredictions").beginArray();
    for (const auto& p : response.NextPredictions) {
        w.beginObject();
        w.key("strategy").value(p.Strategy);
        w.key("probabilities");
        writeProbabilities(w, p.Probabilities);
        w.endObject();
    }
    w.endArray();
    w.key("history").beginArray();
    for (const auto& h : response.History) {
        w.beginObject();
        w.key("turn").value(h.Turn);
        w.key("strategy").value(h.Strategy);
        w.key("probabilities");
        writeProbabilities(w, h.Probabilities);
        w.key("actualOutcome").value(h.ActualOutcome);
        w.key("isCorrect").value(h.IsCorrect);
        w.endObject();
    }
    w.endArray();
    w.endObject();
    // Checked once at the end, since the writer remembers a failure; the caller then gets an empty
    // string instead of partial JSON.
    if (!w.ok()) return {};
    std::string body = w.take();
    body += '\n';
    return body;
}

} // namespace orvane::engine
