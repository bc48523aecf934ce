// The operation of "4": define Button4Operation here to give the button one.
// README.md, "Your own operation on "4" or "5"", shows the whole file.
