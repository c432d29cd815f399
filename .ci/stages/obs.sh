#!/usr/bin/env bash
# OBS Studio itself under Xvfb, with the module from the build: a 3 s lossless recording of
# "Fluxgrain Gralden" on a media source, stopped by OBS's output timer (about 15 s).
tests/obs/real-obs.sh build/obs/bin build/obs/data build/obs-real
