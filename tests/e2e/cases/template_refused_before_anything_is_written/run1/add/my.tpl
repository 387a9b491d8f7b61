[header]
Hello
[entry]
{file} {colour}
[footer]
