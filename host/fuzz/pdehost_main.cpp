// pdehost's main, built into the fuzzer under another name. Its headers come
// first, so that the new name reaches nothing but main itself.
#include <command_line.h>
#include <coverage.h>
#include <standalone_commands.h>
#include <standard_output.h>
#include <views.h>

#include <job_resolve/dialog_job.h>
#include <pane_harness/job_code.h>
#include <pane_harness/presets.h>
#include <pane_harness/staged_settings.h>

#include <platform/print_session.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>

#define main pdehost_main
#include "../cli/main.cpp"
