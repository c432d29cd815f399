#!/usr/bin/env bash
# 100000 frames per plug-in, twice: memory flat, checksums equal.
build/tests/robust/fluxgrain_soak 100000
