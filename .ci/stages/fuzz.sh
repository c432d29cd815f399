#!/usr/bin/env bash
# The host-call fuzzer for 90 seconds.
scripts/run-fuzz.sh 90
