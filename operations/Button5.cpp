// The operation of "5": define Button5Operation here to give the button one.
// README.md, "Your own operation on "4" or "5"", shows the whole file.
