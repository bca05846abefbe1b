// Tests of the run settings that `compress` uses: a default-built configuration holds them all.
#include <gtest/gtest.h>

#include "core/output_record/pipeline_config.hpp"

namespace brevora {
namespace {

TEST(PipelineConfig, DefaultsAreTheValuesOfCompress) {
    const PipelineConfig config;
    EXPECT_FALSE(config.event_log_path.has_value());
    const EventAttribution& a = config.attribution;
    // Pointers to the members let one loop check them without copying; an attribute left off this
    // list goes unchecked.
    for (const auto* field : {&a.client_app, &a.gateway_kind, &a.endpoint_class, &a.model_family,
                              &a.requested_model, &a.resolved_model, &a.provider_id_hash, &a.config_fingerprint,
                              &a.ruleset_revision, &a.reviewer_model_id}) {
        EXPECT_FALSE(field->has_value());
    }
    // Expected values are written as literals, so a changed default fails here instead of passing
    // unnoticed.
    EXPECT_EQ(config.reorder.max_buffered_lines, 100000u);
    // `enabled` is off while the two stream settings below are on, so switching on `enabled` alone
    // leaves both in force.
    EXPECT_FALSE(config.reorder.enabled);
    EXPECT_TRUE(config.reorder.sticky_stream);
    EXPECT_TRUE(config.reorder.sort_streams);
    EXPECT_EQ(config.dedup.min_block_units, 3u);
    EXPECT_EQ(config.dedup.max_seen, 1000000u);
    EXPECT_EQ(config.dedup.max_entries, 200000u);
    EXPECT_EQ(config.parallel_threshold, 1048576u);
    EXPECT_TRUE(config.omit_separator_slices);
    EXPECT_EQ(config.slicing_mode, 1u);
}

}  // namespace
}  // namespace brevora
