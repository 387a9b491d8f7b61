[header]
{count}
[entry]
{file}
[footer]
