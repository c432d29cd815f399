#!/usr/bin/env bash
# The three libFuzzer targets for a short run each, each summed up by its executions a second and
# coverage: host calls against every plug-in, every pass kernel of this CPU against the reference
# pass, and the fluxgrain tool's picture and raw-frame readers. A crash, sanitizer report or
# broken promise fails the stage. One stage, since the three share build-fuzz/.
progress='/^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse|RELOAD)[[:space:]]/d'
scripts/run-fuzz.sh hostCalls 60 | sed -E "$progress"
scripts/run-fuzz.sh passes 60 | sed -E "$progress"
scripts/run-fuzz.sh readers 30 | sed -E "$progress"
