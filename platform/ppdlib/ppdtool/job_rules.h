// The rules a job breaks: the choices of `ppdtool emit` held against the
// PPD's rules and its default equipment, as a print server holds a job
// against them before it prints it.
#pragma once

#include <ppdlib/ppd_view.h>

#include <string>
#include <utility>
#include <vector>

namespace ppdlib {

// One line per rule that rules out a choice of the job: every keyword at
// its default, then the choices in order (the last of a keyword stands),
// read as print servers read a rule (a side without an option holds for
// any option but None, False and Off). Only rules with a chosen keyword on
// a side are named, each pair of options once:
//   "Punch=3Hole: HolePunchUnit=2_4Hole rules it out:
//    *UIConstraints: *HolePunchUnit 2_4Hole *Punch 3Hole (R4400.ppd:1799)"
// Keywords and options the PPD lacks are the caller's to refuse; they hold
// nothing here. Cannot fail.
std::vector<std::string>
brokenRules(const PpdView& view, const std::vector<std::pair<std::string, std::string>>& choices);

} // namespace ppdlib
