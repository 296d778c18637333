// config_scope.hpp: a test's own configuration: a private data folder, and
// the process-wide configuration forgotten on the way in and out, so no test
// sees what another left there.
#pragma once

#include <stdexcept>

#include "models/config.hpp"
#include "support/data_home.hpp"

namespace tarvox::testing {

enum class Stored { InMemory, AlsoInFile };

class ConfigScope : public TempDataHome {
 public:
  // The configuration is loaded from the (empty) folder on first use.
  ConfigScope() { reset_config_for_tests(); }
  // The configuration is `config`; with `AlsoInFile`, the file holds it too.
  explicit ConfigScope(const Config& config, Stored stored = Stored::InMemory) : ConfigScope() {
    if (stored == Stored::AlsoInFile && !Config::save(config))
      throw std::runtime_error("could not save the configuration");
    set_config(config);
  }
  ~ConfigScope() { reset_config_for_tests(); }
};

}  // namespace tarvox::testing
