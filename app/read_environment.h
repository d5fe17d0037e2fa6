// The one place where the programs read their environment: once, as they start.
#pragma once
#include "settings/environment.h"

namespace sonavel {

Environment ReadEnvironment();

}  // namespace sonavel
