#include "cli/CliRegistry.h"

namespace zelvo::cli {

void registerL10nCommands(Registry &) {}

} // namespace zelvo::cli
