// Nothing: the layer library linked around it is what is being checked.
