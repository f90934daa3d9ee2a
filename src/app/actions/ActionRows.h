#pragma once

// The rows of the action table, written by group beside the group's handlers.

#include <span>

#include "app/actions/ActionTable.h"

// Most rows keep their title and help under one key of the help dictionary:
// "$$$/HelpWindow/Actions/<key>/Title=<title>" and "$$$/HelpWindow/Actions/<key>/Text=<help>".
#define KV_ACTION(category, name, key, title, help, need) KV_ACTION_KEYS(category, name, key, title, key, help, need)
// Some keep them under two keys that differ (misspelt keys are the dictionary's own, and translations are stored
// under them letter for letter).
#define KV_ACTION_KEYS(category, name, titleKey, title, helpKey, help, need) \
    SKvActionEntry {                                                         \
        category, name, "$$$/HelpWindow/Actions/" titleKey "/Title=" title,  \
            "$$$/HelpWindow/Actions/" helpKey "/Text=" help, need            \
    }

/// The rows of the undo, script, interface, browser, help, property, remote, launch and control-panel actions, in
/// catalogue order.
[[nodiscard]] std::span<const SKvActionEntry> SystemActionRows();
/// The rows of the zoom and pan, split, channel and stereo actions, in catalogue order.
[[nodiscard]] std::span<const SKvActionEntry> ViewerActionRows();
/// The rows of the playback and in/out actions, in catalogue order.
[[nodiscard]] std::span<const SKvActionEntry> PlaybackActionRows();
/// The rows of the timeline actions, in catalogue order.
[[nodiscard]] std::span<const SKvActionEntry> TimelineActionRows();
/// The rows of the grading, copy grade, base shader, secondary range, gray-out and keyframing actions, in catalogue
/// order.
[[nodiscard]] std::span<const SKvActionEntry> GradingActionRows();
/// The rows of the annotation, mask, alpha and pan and scan actions, in catalogue order.
[[nodiscard]] std::span<const SKvActionEntry> MaskActionRows();
