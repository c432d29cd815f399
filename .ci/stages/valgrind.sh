#!/usr/bin/env bash
# valgrind memcheck of a host session: the frame tests of all eight plug-ins and the bad calls of
# one, through dlopen and plugMain.
valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
  --show-leak-kinds=definite,indirect --suppressions=tests/robust/valgrind.supp -q \
  build/tests/fluxgrain_plugin_tests --gtest_brief=1 \
  --gtest_filter='AllPlugins/Frames.*:OnePerFamily/Multi.*:AllPlugins/BadInput.*Gralden*'
