This template gives the announcement that korridan writes without one,
byte for byte: copy it, change the wording, and name the copy in
KORRIDAN.CFG with a line "TEMPLATE korridan.tpl".

Lines before the first section are notes. Each section runs to the next;
its empty lines count. Fields in braces:
  [header]  {weekday} {month} {day} {year} {extra} {version}
  [entry]   those, and {area} {file} {size} (1,234) {length} (padded to 7)
            {desc1} to {desc6} (the description in lines of 50)
  [footer]  the header's, and {count} {bytes} (the message's totals)
A line whose one field is empty and holds nothing else but blanks is left
out. {{ is a brace. Colour codes (\gy, \wh, ...) are the host's.
A posted message cuts each line at 76 characters, colour codes counted;
a line that can be longer (each field at its greatest width: {file} 12,
{size} 25, {desc1} 50, {area} 20, ...) is named when the template loads.
[header]
\gyThe following were hatched into the \whKV_HUB\gy on _
\wh{weekday} {month} {day}\gy,\wh {year}\gy.

[entry]
\gy    Area: \wh{area}
\gy    File: \ye{file}\gy, \wh{size}\gy bytes
\gy    Desc: \gr{desc1}
          {desc2}
          {desc3}
          {desc4}
          {desc5}
          {desc6}

[footer]
\gr-- \wh{count}\gy files totalling \wh{bytes} \gybytes
\gy{extra}
\bk-- korridan v{version} by Orvanek\no
