#pragma once

#include "database.h"

#include <vector>

namespace ondrel::service {

// The service's schema, step by step. Append new steps at the end.
const std::vector<Migration> &serviceMigrations();

} // namespace ondrel::service
