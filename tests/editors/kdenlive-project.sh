# Sourced by the Kdenlive check and picture script. kdenlive_project FILE CLIP WIDTH HEIGHT FILTER...
# writes a Kdenlive project (MLT XML with Kdenlive's properties) of 25 fps frames WIDTHxHEIGHT:
# CLIP (100 frames or more) in the bin and on track V1, carrying each FILTER in turn, given as
# SERVICE[,INDEX=VALUE...] (e.g. frei0r.fluxgrain_gralden,0=0.3,6=0.8).
kdenlive_project() {
  local file=$1 clip=$2 width=$3 height=$4 filter id=bin fields field; shift 4
  {
    echo "<?xml version='1.0' encoding='utf-8'?>"
    echo "<mlt LC_NUMERIC=\"C\" producer=\"main_bin\" version=\"7.12.0\" root=\"$(dirname "$file")\">"
    echo " <profile width=\"$width\" height=\"$height\" frame_rate_num=\"25\" frame_rate_den=\"1\""
    echo "  progressive=\"1\" sample_aspect_num=\"1\" sample_aspect_den=\"1\" display_aspect_num=\"$width\""
    echo "  display_aspect_den=\"$height\" colorspace=\"709\" description=\"${width}x$height 25 fps\"/>"
    for id in bin onTrack; do
      echo " <producer id=\"$id\" in=\"00:00:00.000\" out=\"00:00:03.960\">"
      echo "  <property name=\"length\">100</property>"
      echo "  <property name=\"eof\">pause</property>"
      echo "  <property name=\"resource\">$clip</property>"
      echo "  <property name=\"mlt_service\">avformat-novalidate</property>"
      echo "  <property name=\"kdenlive:id\">2</property>"
      echo " </producer>"
      [ $id = onTrack ] || echo ' <playlist id="main_bin">
  <property name="kdenlive:docproperties.version">1.04</property>
  <property name="xml_retain">1</property>
  <entry producer="bin" in="00:00:00.000" out="00:00:03.960"/>
 </playlist>
 <producer id="black_track" in="00:00:00.000" out="00:00:03.960">
  <property name="length">2147483647</property>
  <property name="resource">black</property>
  <property name="mlt_service">color</property>
 </producer>'
    done
    echo ' <playlist id="v1">'
    echo '  <entry producer="onTrack" in="00:00:00.000" out="00:00:03.960">'
    echo '   <property name="kdenlive:id">2</property>'
    for filter in "$@"; do
      IFS=, read -r -a fields <<<"$filter"
      echo "   <filter>"
      echo "    <property name=\"mlt_service\">${fields[0]}</property>"
      echo "    <property name=\"kdenlive_id\">${fields[0]}</property>"
      for field in "${fields[@]:1}"; do
        echo "    <property name=\"${field%%=*}\">${field#*=}</property>"
      done
      echo "   </filter>"
    done
    echo '  </entry>
 </playlist>
 <playlist id="v1b"/>
 <tractor id="track" in="00:00:00.000" out="00:00:03.960">
  <property name="kdenlive:track_name">V1</property>
  <track hide="audio" producer="v1"/>
  <track hide="audio" producer="v1b"/>
 </tractor>
 <tractor id="maintractor" in="00:00:00.000" out="00:00:03.960">
  <track producer="black_track"/>
  <track producer="track"/>
 </tractor>
</mlt>'
  } >"$file"
}
