#pragma once

#include <QString>

namespace tivra {

// The raw reply of a request to the service: the status code is not interpreted here.
struct ApiResponse {
    int statusCode = 0;
    QString body; // decoded as UTF-8

    friend bool operator==(const ApiResponse&, const ApiResponse&) = default;
};

} // namespace tivra
