#!/usr/bin/env bash
# The frei0r filters in MLT's parallel rendering, as an editor's export runs them: melt renders of
# every effect with one, two and four threads, a later start, a seek and two tracks at once, each
# byte-equal where it must be (tests/frei0r/melt-threads.sh).
tests/frei0r/melt-threads.sh build/frei0r build/plugins build/tests/host/fluxgrain-drive \
  build/melt-threads
