function [id, msg] = errid(f)
  % The identifier and message of the error that calling f raises; '' and ''
  % when it raises none.
  id = '';
  msg = '';
  try
    f();
  catch err
    id = err.identifier;
    msg = err.message;
  end
end
