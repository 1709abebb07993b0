// The map page the client shows for an item's position. It reports a
// position by its document title: "Loc:" + latitude + "," + longitude + ","
// + zoom + "," + marker, where marker "y" echoes the position it was given
// and any other marker ("m") is a position the user picked. The map is a
// plain coordinate grid drawn in the page, so it works without outside tiles.
#include <cmath>
#include <cstdlib>

#include "app/TextFormat.h"
#include "service/WebPages.h"

namespace service {

namespace {

// Reads a query value as a double. A missing value, trailing characters, NaN or infinity, or a
// value outside low..high all give fallback rather than a clamped number.
double Number(const WebRequest& req, const char* name, double fallback, double low, double high) {
  std::string text = req.query.Get(name);
  if (text.empty()) return fallback;
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  if (end == nullptr || *end != '\0' || !std::isfinite(value) || value < low || value > high) return fallback;
  return value;
}

}  // namespace

HttpReply HandleMapPage(ServiceContext& ctx, const WebRequest& req) {
  (void)ctx;
  double lat = Number(req, "lat", 0, -90, 90);
  double lon = Number(req, "lon", 0, -180, 180);
  double dlat = Number(req, "dlat", 49.213152, -90, 90);
  double dlon = Number(req, "dlon", 16.5381789, -180, 180);
  // The cast truncates, so zoom=6.9 becomes 6.
  int zoom = static_cast<int>(Number(req, "zoom", 6, 0, 21));
  int width = static_cast<int>(Number(req, "w", 600, 100, 4000));
  int height = static_cast<int>(Number(req, "h", 400, 100, 4000));
  bool edit = req.query.Has("edit");
  // A position of exactly 0,0 counts as none; the map then centres on dlat/dlon and shows no
  // marker.
  bool hasPosition = lat != 0 || lon != 0;
  // The query values t1 to t3 replace the page's three texts and are HTML-escaped before use.
  std::string notFound = req.query.Get("t1").empty() ? "Location not found" : req.query.Get("t1");
  std::string save = req.query.Get("t2").empty() ? "Save" : req.query.Get("t2");
  std::string find = req.query.Get("t3").empty() ? "Find" : req.query.Get("t3");

  std::string html =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Korvel Google Maps</title><style>"
      "body{margin:0;font-family:sans-serif}canvas{display:block;cursor:crosshair;background:#dfe9d8}"
      "#bar{padding:4px}#msg{color:#b00020}</style></head><body>";
  if (edit) {
    html += "<div id=\"bar\"><input id=\"query\" size=\"24\" placeholder=\"49.2, 16.6\"> <button id=\"find\">" +
            HtmlEscape(find) + "</button> <button id=\"save\" disabled>" + HtmlEscape(save) +
            "</button> <span id=\"msg\" hidden>" + HtmlEscape(notFound) + "</span></div>";
  }
  // In edit mode the canvas is 32 pixels shorter, which leaves room for the bar above it.
  html += "<canvas id=\"map\" width=\"" + IntToString(width) + "\" height=\"" + IntToString(height - (edit ? 32 : 0)) +
          "\"></canvas><script>\n";
  // Coordinates are written with seven decimals, the same precision the page's report uses.
  html += FormatString("var lat=%.7f, lon=%.7f, zoom=%d, has=%s, edit=%s;\n", hasPosition ? lat : dlat,
                       hasPosition ? lon : dlon, zoom, hasPosition ? "true" : "false", edit ? "true" : "false");
  // The canvas spans 360/2^zoom degrees of longitude across its width and half that of latitude
  // down its height; at zoom 6 that is 5.625 by 2.8125 degrees. Grid lines fall every eighth of
  // the span. The wheel changes zoom within 0..21. In edit mode a click, or a typed "lat, lon"
  // within range, sets a red pick and enables Save, which reports the pick with marker m. On load,
  // a given position is reported once with marker y.
  html += R"JS(var canvas=document.getElementById('map'), g=canvas.getContext('2d');
var centerLat=lat, centerLon=lon, pick=null;
function span(){return 360/Math.pow(2,zoom);}
function toXY(la,lo){var s=span();return [canvas.width/2+(lo-centerLon)/s*canvas.width, canvas.height/2-(la-centerLat)/(s/2)*canvas.height];}
function toLL(x,y){var s=span();return [centerLat-(y-canvas.height/2)/canvas.height*(s/2), centerLon+(x-canvas.width/2)/canvas.width*s];}
function fix(v){return v.toFixed(7);}
function report(la,lo,marker){document.title='Loc:'+fix(la)+','+fix(lo)+','+zoom+','+marker;}
function draw(){g.fillStyle='#dfe9d8';g.fillRect(0,0,canvas.width,canvas.height);g.strokeStyle='#9ab';g.lineWidth=1;
 var s=span()/8, tl=toLL(0,0), br=toLL(canvas.width,canvas.height);
 for(var lo=Math.floor(tl[1]/s)*s;lo<=br[1];lo+=s){var p=toXY(0,lo);g.beginPath();g.moveTo(p[0],0);g.lineTo(p[0],canvas.height);g.stroke();}
 for(var la=Math.floor(br[0]/(s/2))*(s/2);la<=tl[0];la+=s/2){var q=toXY(la,0);g.beginPath();g.moveTo(0,q[1]);g.lineTo(canvas.width,q[1]);g.stroke();}
 function dot(la,lo,c){var p=toXY(la,lo);g.fillStyle=c;g.beginPath();g.arc(p[0],p[1],6,0,7);g.fill();}
 if(has)dot(lat,lon,'#2b4c6f'); if(pick)dot(pick[0],pick[1],'#d33');
 g.fillStyle='#333';g.fillText(fix(centerLat)+', '+fix(centerLon)+'  zoom '+zoom,6,14);}
canvas.addEventListener('wheel',function(e){e.preventDefault();zoom=Math.max(0,Math.min(21,zoom+(e.deltaY<0?1:-1)));draw();});
if(edit){
 canvas.addEventListener('click',function(e){var r=canvas.getBoundingClientRect();pick=toLL(e.clientX-r.left,e.clientY-r.top);
  document.getElementById('save').disabled=false;draw();});
 document.getElementById('save').addEventListener('click',function(){if(pick)report(pick[0],pick[1],'m');});
 document.getElementById('find').addEventListener('click',function(){
  var m=/^\s*(-?\d+(\.\d+)?)\s*[,; ]\s*(-?\d+(\.\d+)?)\s*$/.exec(document.getElementById('query').value);
  var msg=document.getElementById('msg');
  if(!m||Math.abs(+m[1])>90||Math.abs(+m[3])>180){msg.hidden=false;return;}
  msg.hidden=true;pick=[+m[1],+m[3]];centerLat=pick[0];centerLon=pick[1];document.getElementById('save').disabled=false;draw();});
}
window.addEventListener('load',function(){draw();if(has)report(lat,lon,'y');});
</script></body></html>
)JS";
  return HttpReply::Html(html);
}

}  // namespace service
