A note before the first section.
[header]
Files of {weekday} {month} {day}, {year} ({extra})
[entry]
{area}|{file}
  {size}|{length}
  {desc1}
  {desc2}
  {desc3}|{{braces}}
[footer]
{count} files, {bytes} bytes; korridan {version}; {extra}
