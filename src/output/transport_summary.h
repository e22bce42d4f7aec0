// Blocks of the constituent parts of the run and event summaries, each
// written by its own function (the sediment, soil and overland blocks by
// their subsystems' writers, declared in output.h), and the names the
// blocks print for a constituent.
#pragma once

#include <cstdio>
#include <string>

struct model_record;

// --- end of run, in the order written
void channel_final_masses(model_record* rec);         // lake and channel final masses, kg
void write_channel_constituent_run_summary(model_record* rec, std::FILE* f);
void write_global_constituent_run_summary(model_record* rec, std::FILE* f);
void write_nutrient_rate_summary(model_record* rec, std::FILE* f);

// --- event summary, in the order written
void channel_event_errors(model_record* rec);  // channel and lake mass-balance errors, percent
void write_channel_constituent_event_summary(model_record* rec, std::FILE* f);

// First nutrient water species among the constituents, or -1.
int first_nutrient_constituent(const model_record* rec);
// Contaminant name, or the water-species name of a nutrient constituent.
std::string constituent_display_name(const model_record* rec, int c);
