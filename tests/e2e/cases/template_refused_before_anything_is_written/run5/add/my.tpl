[header]
Hello
[entry]
{file}
