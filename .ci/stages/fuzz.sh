#!/usr/bin/env bash
# The libFuzzer targets for a short run each, each summed up by its executions a second and
# coverage: host calls against every plug-in, every pass kernel of this CPU against the reference
# pass, the fluxgrain tool's picture and raw-frame readers, the frei0r face on one thread and its
# timeline, the OBS face's core, and on llvmpipe the GPU walk against the CPU frame and FFGL calls
# into the FFGL face (each says so and passes where there is no GL). A crash, sanitizer report or
# broken promise fails the stage.
# One stage, since they share build-fuzz/.
progress='/^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse|RELOAD)[[:space:]]/d'
scripts/run-fuzz.sh hostCalls 60 | sed -E "$progress"
scripts/run-fuzz.sh passes 60 | sed -E "$progress"
scripts/run-fuzz.sh readers 30 | sed -E "$progress"
scripts/run-fuzz.sh frei0r 20 | sed -E "$progress"
scripts/run-fuzz.sh streamTimeline 10 | sed -E "$progress"
scripts/run-fuzz.sh obs 20 | sed -E "$progress"
scripts/run-fuzz.sh gpuWalk 30 | sed -E "$progress"
scripts/run-fuzz.sh ffgl 30 | sed -E "$progress"
