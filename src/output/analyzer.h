// Event analyzers: objects that watch a run and are told, through one call,
// when set-up is done, an event starts or ends, a step ends and the run ends.
#pragma once

#include <memory>

struct model_record;

// Notice codes (bits, one at a time).
constexpr int analyzer_step_end = 1;
constexpr int analyzer_event_start = 2;
constexpr int analyzer_event_end = 4;
constexpr int analyzer_setup_done = 8;
constexpr int analyzer_normal_end = 16;
constexpr int analyzer_stopped = 32;

struct analyzer {
  std::unique_ptr<analyzer> next;  // next analyzer of the record's list (owned)
  virtual void notify(model_record* rec, int event_code) = 0;
  virtual ~analyzer() = default;
};
