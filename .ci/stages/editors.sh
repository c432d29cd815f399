#!/usr/bin/env bash
# The frei0r filters in MLT's parallel rendering, as an editor's export runs them: melt renders of
# every effect with one, two and four threads, a later start, a seek, two tracks and clips one
# after the other at once, each byte-equal where it must be (tests/frei0r/melt-threads.sh); and
# Kdenlive under Xvfb building the eight effects' panels from our descriptions in a user's folder
# (tests/editors/kdenlive-loads.sh).
tests/frei0r/melt-threads.sh build/frei0r build/plugins build/tests/host/fluxgrain-drive \
  build/melt-threads
tests/editors/kdenlive-loads.sh build/editors/kdenlive build/frei0r build/kdenlive-loads
