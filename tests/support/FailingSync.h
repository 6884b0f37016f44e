#pragma once
// A stand-in for the C library's fsync, linked into a test program (or
// preloaded into pomander-cli as libpomander_failing_sync.so), so that a test
// can make syncing a file to the disk fail.

namespace FailingSync {
// The errno the next syncs fail with, or 0 to sync for real. In a preloaded
// copy the environment variable POMANDER_TEST_FSYNC_ERRNO sets it instead.
extern int errorToGive;
// How many times fsync was called.
extern int calls;
}  // namespace FailingSync
