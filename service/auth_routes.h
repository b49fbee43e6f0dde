#pragma once

#include "auth_service.h"
#include "http_api.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ondrel::service {

// The sign-in endpoints under /v1/auth/ and the signed-in probe.
std::vector<Route> authRoutes(AuthService &auth);

// Unix seconds as "2024-05-01T12:00:00Z".
std::string isoUtc(std::int64_t unixSeconds);

} // namespace ondrel::service
