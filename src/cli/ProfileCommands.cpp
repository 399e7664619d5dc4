#include "cli/CliRegistry.h"

namespace zelvo::cli {

void registerProfileCommands(Registry &) {}

} // namespace zelvo::cli
