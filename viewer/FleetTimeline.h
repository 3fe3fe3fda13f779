// The timeline of several logs at once, stacked by router or by kind: the same numbers per pixel
// column as one log's timeline, with the routers (or the fleet's kinds) as the stacked columns.
#pragma once

#include "viewer/MergedRows.h"
#include "viewer/Timeline.h"

enum class StackBy { Router, Kind };

struct FleetTimelineRequest {
    TimelineRequest timeline;
    StackBy by = StackBy::Router;
    // Per log, by its own kind ids; empty: every kind (as MergeFilter::shown).
    std::vector<std::vector<bool>> shown;
};

// Timeline::stacked holds router numbers (by router) or fleet kind ids (by kind, of kinds given,
// as fleetKinds() made them); firstLine holds, per bin, the first row of merged in it, or -1
// when merged is nullptr. The span, when none is chosen, covers the bulk of every log's dates.
Timeline buildFleetTimeline(const LogIndexes& logs, const FleetKinds& kinds,
                            const FleetTimelineRequest& request,
                            const MergedRows* merged = nullptr);
