#include <cstdlib>
#include <string>

#include "link/link.h"
#include "platform/serial.h"

namespace quort61::link {

std::string ResolvePortPath(int port) {
  const std::string variable = "QUORT61_COM" + std::to_string(port);
  if (const char* path = std::getenv(variable.c_str()); path != nullptr && *path != '\0')
    return path;
  return platform::DefaultPortPath(port);
}

}  // namespace quort61::link
