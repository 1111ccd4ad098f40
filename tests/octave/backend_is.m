function tf = backend_is(name)
  % True when the tests run on the backend NAME ('virtual' or 'xdma'), as
  % OVRIX_BACKEND says (unset: the virtual card).
  backend = getenv('OVRIX_BACKEND');
  if isempty(backend)
    backend = 'virtual';
  end
  tf = strcmp(backend, name);
end
