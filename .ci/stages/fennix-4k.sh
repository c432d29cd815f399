#!/usr/bin/env bash
# Fennix's table at 3840x2160 (134 million cells, built with bounded sines, cosines and atan2s)
# against the math library's formula, cell by cell: too long for the suite every build runs.
build/tests/fluxgrain_unit_tests --gtest_also_run_disabled_tests \
  --gtest_filter='FennixTable.DISABLED_EveryCellAsTheMathLibraryAt3840x2160'
